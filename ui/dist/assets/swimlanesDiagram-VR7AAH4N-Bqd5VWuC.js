import{c as r,s as e}from"./flowDiagram-HODETNUW-D1fIsldq.js";import{_ as a}from"./mermaid.core-DKwzRWpf.js";import"./chunk-5VM5RSS4-al9LpMxt.js";import"./chunk-XXDRQBXY-DnzD5e3f.js";import"./chunk-POPQ4Y6H-hCkOJbEB.js";import"./chunk-F27PBJKO-Bnv8xshv.js";import"./purify-C0BT2abt.js";import"./channel-CTfn4oie.js";import"../app.js";import"./_commonjsHelpers-CqkleIqs.js";import"./marked-Cs8j-zsN.js";var o=a(t=>`${e(t)}
  .swimlane.cluster rect {
    stroke: ${t.clusterBorder} !important;
  }
  [data-look="neo"].cluster rect {
    filter: none;
  }
`,"getStyles"),m=o,g=r({defaultLayout:"swimlane",styles:m});export{g as diagram};
