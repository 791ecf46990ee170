const n=new Set;function t(){return[...n].map(e=>e()).filter(e=>e!=="").join(" ")}function d(e){return n.add(e),()=>n.delete(e)}typeof window<"u"&&(window.__zorvUnsaved=t);export{d as r};
