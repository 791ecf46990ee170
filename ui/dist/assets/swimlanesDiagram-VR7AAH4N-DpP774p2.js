import{c as r,s as e}from"./flowDiagram-HODETNUW-BZIqlcUI.js";import{_ as a}from"./mermaid.core-CDETFTGg.js";import"./chunk-5VM5RSS4-CRXuqm3-.js";import"./chunk-XXDRQBXY-lN2zw3Rg.js";import"./chunk-POPQ4Y6H-_5pF4uJK.js";import"./chunk-F27PBJKO-DF3mISj_.js";import"./purify-C0BT2abt.js";import"./channel-B9f90Epi.js";import"../app.js";import"./_commonjsHelpers-CqkleIqs.js";import"./marked-Cs8j-zsN.js";var o=a(t=>`${e(t)}
  .swimlane.cluster rect {
    stroke: ${t.clusterBorder} !important;
  }
  [data-look="neo"].cluster rect {
    filter: none;
  }
`,"getStyles"),m=o,g=r({defaultLayout:"swimlane",styles:m});export{g as diagram};
