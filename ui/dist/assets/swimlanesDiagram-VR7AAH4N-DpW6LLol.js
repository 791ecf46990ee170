import{c as r,s as e}from"./flowDiagram-HODETNUW-D4CztI3i.js";import{_ as a}from"./mermaid.core-Bl0Z2S-6.js";import"./chunk-5VM5RSS4-CHQkb02x.js";import"./chunk-XXDRQBXY-nYvdNj7X.js";import"./chunk-POPQ4Y6H-BMBMh6io.js";import"./chunk-F27PBJKO-DN4lxjnj.js";import"./purify-C0BT2abt.js";import"./channel-C4yDS4Dv.js";import"../app.js";import"./_commonjsHelpers-CqkleIqs.js";import"./marked-Cs8j-zsN.js";var o=a(t=>`${e(t)}
  .swimlane.cluster rect {
    stroke: ${t.clusterBorder} !important;
  }
  [data-look="neo"].cluster rect {
    filter: none;
  }
`,"getStyles"),m=o,g=r({defaultLayout:"swimlane",styles:m});export{g as diagram};
