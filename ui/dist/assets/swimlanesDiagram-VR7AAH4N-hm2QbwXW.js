import{c as r,s as e}from"./flowDiagram-HODETNUW-Cb0akG83.js";import{_ as a}from"./mermaid.core-9y0QcVKC.js";import"./chunk-5VM5RSS4-Bd73bXqY.js";import"./chunk-XXDRQBXY-C80yaZ7b.js";import"./chunk-POPQ4Y6H-C-Doi2Vc.js";import"./chunk-F27PBJKO-DP9VLevJ.js";import"./purify-C0BT2abt.js";import"./channel-Bs5AZbs4.js";import"../app.js";import"./_commonjsHelpers-CqkleIqs.js";import"./marked-Cs8j-zsN.js";var o=a(t=>`${e(t)}
  .swimlane.cluster rect {
    stroke: ${t.clusterBorder} !important;
  }
  [data-look="neo"].cluster rect {
    filter: none;
  }
`,"getStyles"),m=o,g=r({defaultLayout:"swimlane",styles:m});export{g as diagram};
