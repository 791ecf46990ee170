import{X as a,Y as n}from"./mermaid.core-Bl0Z2S-6.js";const t=(r,o)=>a.lang.round(n.parse(r)[o]);export{t as c};
