import{r as t,J as e}from"../app.js";function a(){const r=t.route;return r.view==="panel"?e(r.projectId):null}export{a};
