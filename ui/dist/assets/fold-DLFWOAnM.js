function r(o){const e=o.toLowerCase();return/[^\x00-\x7f]/.test(e)?e.normalize("NFC"):e}export{r as s};
