import{U as a,T as n}from"./mermaid.core-DUPj5Vcm.js";const t=(r,o)=>a.lang.round(n.parse(r)[o]);export{t as c};
