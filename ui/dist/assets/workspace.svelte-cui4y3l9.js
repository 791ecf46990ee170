import{e,K as t}from"../app.js";function a(){const r=e.route;return r.view==="panel"?t(r.projectId):null}export{a};
