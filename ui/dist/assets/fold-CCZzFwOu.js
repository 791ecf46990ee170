function r(o){const e=o.toLowerCase();return/[^\x00-\x7f]/.test(e)?e.normalize("NFC").replace(/i\u0307|ı/g,"i"):e}export{r as s};
