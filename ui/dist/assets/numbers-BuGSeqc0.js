const n=new Intl.NumberFormat("en"),o=t=>n.format(t);export{o as f};
