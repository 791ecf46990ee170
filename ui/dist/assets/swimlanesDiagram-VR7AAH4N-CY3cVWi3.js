import{c as r,s as e}from"./flowDiagram-HODETNUW-DXQ32oiw.js";import{_ as a}from"./mermaid.core-CkKdIDAX.js";import"./chunk-5VM5RSS4-CBBWehNj.js";import"./chunk-XXDRQBXY-CbkaxgZi.js";import"./chunk-POPQ4Y6H-CrCr2rVp.js";import"./chunk-F27PBJKO-B4W8CIKz.js";import"./purify-C0BT2abt.js";import"./channel-Bh8umwaF.js";import"../app.js";import"./marked-e6lbyqw5.js";var o=a(t=>`${e(t)}
  .swimlane.cluster rect {
    stroke: ${t.clusterBorder} !important;
  }
  [data-look="neo"].cluster rect {
    filter: none;
  }
`,"getStyles"),m=o,_=r({defaultLayout:"swimlane",styles:m});export{_ as diagram};
