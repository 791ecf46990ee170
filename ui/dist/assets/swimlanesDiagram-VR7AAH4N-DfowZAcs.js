import{c as r,s as e}from"./flowDiagram-HODETNUW-Df_n62Rq.js";import{_ as a}from"./mermaid.core-pAxb5Ce_.js";import"./chunk-5VM5RSS4-D3cC_CFU.js";import"./chunk-XXDRQBXY-CT-l10Z4.js";import"./chunk-POPQ4Y6H-C95aESPF.js";import"./chunk-F27PBJKO-Je9pQepf.js";import"./purify-C0BT2abt.js";import"./channel-CF0VtKmE.js";import"../app.js";import"./marked-Cs8j-zsN.js";var o=a(t=>`${e(t)}
  .swimlane.cluster rect {
    stroke: ${t.clusterBorder} !important;
  }
  [data-look="neo"].cluster rect {
    filter: none;
  }
`,"getStyles"),m=o,_=r({defaultLayout:"swimlane",styles:m});export{_ as diagram};
