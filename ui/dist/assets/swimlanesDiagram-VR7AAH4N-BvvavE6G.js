import{c as r,s as e}from"./flowDiagram-HODETNUW-Nswe3E73.js";import{_ as a}from"./mermaid.core-znBXS3My.js";import"./chunk-5VM5RSS4-BJb19L80.js";import"./chunk-XXDRQBXY-DmIe_oUa.js";import"./chunk-POPQ4Y6H-FrzayHYx.js";import"./chunk-F27PBJKO-tpY2f-5B.js";import"./ChatView-BS3JCOMS.js";import"../app.js";import"./channel-C2EtFQ85.js";var o=a(t=>`${e(t)}
  .swimlane.cluster rect {
    stroke: ${t.clusterBorder} !important;
  }
  [data-look="neo"].cluster rect {
    filter: none;
  }
`,"getStyles"),m=o,y=r({defaultLayout:"swimlane",styles:m});export{y as diagram};
