import{y as s,B as c}from"../app.js";const k=Symbol("NaN");function y(r,e,n){var o=new c(r);s(()=>{var a=e();a!==a&&(a=k),o.ensure(a,n)})}export{y as k};
