import{c as r,s as e}from"./flowDiagram-HODETNUW-BXoQJ_Wr.js";import{_ as a}from"./mermaid.core-B4gDqmRQ.js";import"./chunk-5VM5RSS4-nRVGg3bC.js";import"./chunk-XXDRQBXY-DYiEXxpR.js";import"./chunk-POPQ4Y6H-CnMAJpwp.js";import"./chunk-F27PBJKO-CPpceiCD.js";import"./purify-C0BT2abt.js";import"./channel-BXPm0yng.js";import"../app.js";import"./_commonjsHelpers-CqkleIqs.js";import"./marked-Cs8j-zsN.js";var o=a(t=>`${e(t)}
  .swimlane.cluster rect {
    stroke: ${t.clusterBorder} !important;
  }
  [data-look="neo"].cluster rect {
    filter: none;
  }
`,"getStyles"),m=o,g=r({defaultLayout:"swimlane",styles:m});export{g as diagram};
