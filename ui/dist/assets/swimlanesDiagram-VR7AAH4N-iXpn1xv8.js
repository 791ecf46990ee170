import{c as r,s as e}from"./flowDiagram-HODETNUW-CcFL0dvr.js";import{_ as a}from"./mermaid.core-u8yAzqcR.js";import"./chunk-5VM5RSS4-CtRHBvwq.js";import"./chunk-XXDRQBXY-BFD6zTsD.js";import"./chunk-POPQ4Y6H-NSmqsi3y.js";import"./chunk-F27PBJKO-l4QMAu33.js";import"./ChatView-BD_qQCeS.js";import"../app.js";import"./channel-C7pfW9em.js";var o=a(t=>`${e(t)}
  .swimlane.cluster rect {
    stroke: ${t.clusterBorder} !important;
  }
  [data-look="neo"].cluster rect {
    filter: none;
  }
`,"getStyles"),m=o,y=r({defaultLayout:"swimlane",styles:m});export{y as diagram};
