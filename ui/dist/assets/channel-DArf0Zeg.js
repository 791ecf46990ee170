import{U as a,J as n}from"./mermaid.core-Cr0r615C.js";const t=(r,o)=>a.lang.round(n.parse(r)[o]);export{t as c};
