import{c as r,s as e}from"./flowDiagram-HODETNUW-l412jnqU.js";import{_ as a}from"./mermaid.core-Bqq8C0R4.js";import"./chunk-5VM5RSS4-D1jk2kG4.js";import"./chunk-XXDRQBXY-BaiiA3it.js";import"./chunk-POPQ4Y6H-B2O12P9a.js";import"./chunk-F27PBJKO-Ch6msusp.js";import"./purify-C0BT2abt.js";import"./channel-DWWmql_6.js";import"../app.js";import"./_commonjsHelpers-CqkleIqs.js";import"./marked-Cs8j-zsN.js";var o=a(t=>`${e(t)}
  .swimlane.cluster rect {
    stroke: ${t.clusterBorder} !important;
  }
  [data-look="neo"].cluster rect {
    filter: none;
  }
`,"getStyles"),m=o,g=r({defaultLayout:"swimlane",styles:m});export{g as diagram};
