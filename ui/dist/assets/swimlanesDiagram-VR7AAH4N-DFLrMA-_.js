import{c as r,s as e}from"./flowDiagram-HODETNUW-CimzHAgs.js";import{_ as a}from"./mermaid.core-Cq0GmQQH.js";import"./chunk-5VM5RSS4-CgBmxeNn.js";import"./chunk-XXDRQBXY-CPjJAc_N.js";import"./chunk-POPQ4Y6H-CTvXGztS.js";import"./chunk-F27PBJKO-8n1gJcvx.js";import"./purify-C0BT2abt.js";import"./channel-Dnlg4z2v.js";import"../app.js";import"./_commonjsHelpers-CqkleIqs.js";import"./marked-Cs8j-zsN.js";var o=a(t=>`${e(t)}
  .swimlane.cluster rect {
    stroke: ${t.clusterBorder} !important;
  }
  [data-look="neo"].cluster rect {
    filter: none;
  }
`,"getStyles"),m=o,g=r({defaultLayout:"swimlane",styles:m});export{g as diagram};
