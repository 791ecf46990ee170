// Markdown as a screen reader should hear it: the words without the markup.
export function plainText(md: string): string {
  return md
    .replace(/```[^\n]*\n?/g, '') // fences
    .replace(/^ {0,3}#{1,6}[ \t]+/gm, '') // heading marks
    .replace(/^ {0,3}>[ \t]?/gm, '') // quotes
    .replace(/^ {0,3}(?:[-*+]|\d+[.)])[ \t]+/gm, '') // list markers
    .replace(/^ {0,3}(?:[-*_][ \t]*){3,}$/gm, '') // rules
    .replace(/!\[([^\]]*)\]\([^)]*\)/g, '$1') // images: their text
    .replace(/\[([^\]]+)\]\([^)]*\)/g, '$1') // links: their text
    .replace(/(\*\*|__)(?=\S)([\s\S]*?\S)\1/g, '$2') // strong
    .replace(/(^|[^\w*])([*_])(?=\S)([^*_\n]*?\S)\2(?![\w*])/g, '$1$3') // emphasis
    .replace(/~~(?=\S)([\s\S]*?\S)~~/g, '$1') // strike-through
    .replace(/`([^`\n]+)`/g, '$1') // inline code
    .replace(/<\/?[A-Za-z][^>]*>/g, '') // tags
    .replace(/\n{3,}/g, '\n\n')
    .trim();
}
