import{c as r,s as e}from"./flowDiagram-HODETNUW-BF7MUst1.js";import{_ as a}from"./mermaid.core-DUPj5Vcm.js";import"./chunk-5VM5RSS4-DMaCMuT9.js";import"./chunk-XXDRQBXY-BcDtsuGO.js";import"./chunk-POPQ4Y6H-R6e2p59T.js";import"./chunk-F27PBJKO-DcTFt0KN.js";import"./purify-C0BT2abt.js";import"./channel-T1sG62vh.js";import"../app.js";import"./_commonjsHelpers-CqkleIqs.js";import"./marked-Cs8j-zsN.js";var o=a(t=>`${e(t)}
  .swimlane.cluster rect {
    stroke: ${t.clusterBorder} !important;
  }
  [data-look="neo"].cluster rect {
    filter: none;
  }
`,"getStyles"),m=o,g=r({defaultLayout:"swimlane",styles:m});export{g as diagram};
