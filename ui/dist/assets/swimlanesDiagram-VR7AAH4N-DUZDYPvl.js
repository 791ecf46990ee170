import{c as r,s as e}from"./flowDiagram-HODETNUW-CnvENB6e.js";import{_ as a}from"./mermaid.core-Cr0r615C.js";import"./chunk-5VM5RSS4-CDB5uwUq.js";import"./chunk-XXDRQBXY-CZ5qaf4w.js";import"./chunk-POPQ4Y6H-C0YT3ejt.js";import"./chunk-F27PBJKO-CG-x6eJj.js";import"./purify-C0BT2abt.js";import"./channel-DArf0Zeg.js";import"../app.js";import"./_commonjsHelpers-CqkleIqs.js";import"./marked-Cs8j-zsN.js";var o=a(t=>`${e(t)}
  .swimlane.cluster rect {
    stroke: ${t.clusterBorder} !important;
  }
  [data-look="neo"].cluster rect {
    filter: none;
  }
`,"getStyles"),m=o,g=r({defaultLayout:"swimlane",styles:m});export{g as diagram};
