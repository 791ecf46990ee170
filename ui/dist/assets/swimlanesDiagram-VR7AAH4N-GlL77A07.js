import{c as r,s as e}from"./flowDiagram-HODETNUW-Bq6K4Hqz.js";import{_ as a}from"./mermaid.core-CADQMICL.js";import"./chunk-5VM5RSS4-D9efUlXE.js";import"./chunk-XXDRQBXY-jrKne0Sy.js";import"./chunk-POPQ4Y6H-Cz61aJbG.js";import"./chunk-F27PBJKO-B_9-EjEd.js";import"./purify-C0BT2abt.js";import"./channel-CebqlDUc.js";import"../app.js";import"./_commonjsHelpers-CqkleIqs.js";import"./marked-Cs8j-zsN.js";var o=a(t=>`${e(t)}
  .swimlane.cluster rect {
    stroke: ${t.clusterBorder} !important;
  }
  [data-look="neo"].cluster rect {
    filter: none;
  }
`,"getStyles"),m=o,g=r({defaultLayout:"swimlane",styles:m});export{g as diagram};
