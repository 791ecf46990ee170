import{_ as i}from"./mermaid.core-Bl0Z2S-6.js";var r=class{constructor(t){this.init=t,this.records=this.init()}static{i(this,"ImperativeState")}reset(){this.records=this.init()}};export{r as I};
