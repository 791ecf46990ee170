import{U as a,C as n}from"./mermaid.core-9y0QcVKC.js";const t=(r,o)=>a.lang.round(n.parse(r)[o]);export{t as c};
