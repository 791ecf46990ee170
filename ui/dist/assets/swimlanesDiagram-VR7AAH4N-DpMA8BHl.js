import{c as r,s as e}from"./flowDiagram-HODETNUW-qa4eKsDu.js";import{_ as a}from"./mermaid.core-Bv3cAyCw.js";import"./chunk-5VM5RSS4-DBsDClnI.js";import"./chunk-XXDRQBXY-DKQSe38t.js";import"./chunk-POPQ4Y6H-BnXsLeda.js";import"./chunk-F27PBJKO-LDy3yADJ.js";import"./purify-C0BT2abt.js";import"./channel-DGT990x8.js";import"../app.js";import"./_commonjsHelpers-CqkleIqs.js";import"./marked-Cs8j-zsN.js";var o=a(t=>`${e(t)}
  .swimlane.cluster rect {
    stroke: ${t.clusterBorder} !important;
  }
  [data-look="neo"].cluster rect {
    filter: none;
  }
`,"getStyles"),m=o,g=r({defaultLayout:"swimlane",styles:m});export{g as diagram};
