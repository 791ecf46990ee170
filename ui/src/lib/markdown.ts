// Replies are Markdown: parsed with marked, cleaned with DOMPurify, links only to http, https and
// mailto addresses, always in a new window (which the window hands to the system's browser), and to
// the project's own files, which open in the Files panel.
// Diagrams and formulas load their renderers the first time a reply holds one.
import DOMPurify from 'dompurify';
import { Marked, Tokenizer, type Token, type Tokens, type TokensList, type TokenizerAndRendererExtension } from 'marked';
import { copyText } from './clipboard';
import { fileLink } from './fileLinks';

const SAFE_LINK = /^(https?:|mailto:)/i;

const blockMath: TokenizerAndRendererExtension = {
  name: 'blockMath',
  level: 'block',
  start: (src) => src.match(/^\$\$/m)?.index,
  tokenizer(src) {
    const m = /^\$\$([\s\S]+?)\$\$(?:\n|$)/.exec(src);
    if (m) return { type: 'blockMath', raw: m[0], text: m[1].trim() };
    return undefined;
  },
  renderer: (t) => `<div class="math" data-tex="${escapeAttr(t.text as string)}" data-display="1"></div>`,
};

const inlineMath: TokenizerAndRendererExtension = {
  name: 'inlineMath',
  level: 'inline',
  start: (src) => src.indexOf('$'),
  tokenizer(src) {
    const m = /^\$(?!\s)([^$\n]+?)(?<!\s)\$(?!\d)/.exec(src);
    if (m) return { type: 'inlineMath', raw: m[0], text: m[1] };
    return undefined;
  },
  renderer: (t) => `<span class="math" data-tex="${escapeAttr(t.text as string)}"></span>`,
};

function escapeAttr(s: string): string {
  return s.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

// WebKit's regex engine runs some of marked's rules without compiling them, character by character:
// the setext-heading rule (a long look-ahead tried at every character of a paragraph) and the
// inline text rule (look-behinds) made up most of a reply's parse. Both are skipped where they can
// only give one answer: a setext heading needs a line of = or - before the paragraph's first blank
// line, and a run of text without any character that can end a text run early is text, whole.
const BLANK_LINE = /\n[ \t]*\n/;
const UNDERLINE = /\n {0,3}(?:=+|-+)[ \t]*(?:\n|$)/;
const NOT_PLAIN = /[`~\\<!\[*_@:&]|www\.| {2,}\n/;
class QuickTokenizer extends Tokenizer {
  override lheading(src: string): Tokens.Heading | undefined {
    const blank = BLANK_LINE.exec(src);
    if (!UNDERLINE.test(blank ? src.slice(0, blank.index + 1) : src)) return undefined;
    return super.lheading(src);
  }

  override inlineText(src: string): Tokens.Text | undefined {
    if (src === '' || this.options.breaks || this.options.pedantic || NOT_PLAIN.test(src)) return super.inlineText(src);
    return { type: 'text', raw: src, text: src, escaped: this.lexer.state.inRawBlock };
  }
}

// The HTML a reply may use for layout. Anything else written like a tag is code the model put in
// prose without backticks (Future<void>, <Column>): the page would swallow it as an unknown element,
// so it is shown as written.
const LAYOUT_TAGS = new Set([
  'a', 'abbr', 'b', 'blockquote', 'br', 'caption', 'cite', 'code', 'dd', 'del', 'details', 'dfn', 'div', 'dl', 'dt',
  'em', 'figcaption', 'figure', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'hr', 'i', 'img', 'ins', 'kbd', 'li', 'mark', 'ol',
  'p', 'pre', 'q', 's', 'samp', 'small', 'span', 'strong', 'sub', 'summary', 'sup', 'table', 'tbody', 'td', 'tfoot',
  'th', 'thead', 'tr', 'u', 'ul', 'var', 'wbr',
]);
const TAG_NAME = /<\/?([A-Za-z][A-Za-z0-9-]*)/g;

function layoutHtml(html: string): boolean {
  for (const m of html.matchAll(TAG_NAME)) if (!LAYOUT_TAGS.has(m[1])) return false;
  return true;
}

/** Whether a block holds HTML the page takes as elements, which may stay open past the block. */
export function holdsMarkup(token: Token): boolean {
  let found = false;
  marked.walkTokens([token], (t) => {
    if (t.type === 'html' && layoutHtml((t as Tokens.HTML).text)) found = true;
  });
  return found;
}

function escapeText(s: string): string {
  return s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

const marked = new Marked({ gfm: true, breaks: false, async: false });
marked.use({ extensions: [blockMath, inlineMath] });
marked.use({
  renderer: {
    html(token) {
      if (layoutHtml(token.text)) return false;
      if (!token.block) return escapeText(token.text);
      return `<p>${escapeText(token.text.trim()).replace(/\n/g, '<br>\n')}</p>\n`;
    },
    // A task's box is a mark, not a form field (the page takes no inputs from a reply).
    checkbox: ({ checked }) => (checked ? '☑ ' : '☐ '),
  },
});
// Set directly: the tokenizer option of use() only takes overrides that fall back to the original.
marked.defaults.tokenizer = new QuickTokenizer(marked.defaults);

const TEXT_BLOCKS = new Set(['P', 'H1', 'H2', 'H3', 'H4', 'H5', 'H6', 'UL', 'OL', 'LI', 'BLOCKQUOTE', 'TH', 'TD', 'DT', 'DD']);
let hooked = false;
function purifier(): typeof DOMPurify {
  if (!hooked) {
    hooked = true;
    DOMPurify.addHook('afterSanitizeAttributes', (node) => {
      // Each paragraph, list and cell takes its direction from its own first letters, so a reply in
      // Arabic or Hebrew reads right to left even around code and Latin names. Code stays left to right.
      if (TEXT_BLOCKS.has(node.tagName) && !node.hasAttribute('dir')) node.setAttribute('dir', 'auto');
      if (node.tagName !== 'A') return;
      const href = node.getAttribute('href') ?? '';
      if (!SAFE_LINK.test(href)) {
        const file = href ? fileLink(href) : null;
        if (file) node.setAttribute('href', file);
        else node.removeAttribute('href');
        return;
      }
      node.setAttribute('target', '_blank');
      node.setAttribute('rel', 'noopener noreferrer');
    });
  }
  return DOMPurify;
}

const PURIFY = {
  ADD_ATTR: ['target', 'data-tex', 'data-display'],
  FORBID_TAGS: ['style', 'form', 'input', 'button', 'textarea', 'select', 'iframe'],
};

/** Markdown to HTML that is safe to put into the page. */
export function renderMarkdown(src: string): string {
  return purifier().sanitize(marked.parse(src) as string, PURIFY);
}

/** The same as nodes, ready to insert (no second parse of the HTML). */
export function renderMarkdownNodes(src: string): DocumentFragment {
  return htmlNodes(marked.parse(src) as string);
}

export type Links = TokensList['links'];

/**
 * The top-level blocks of a part of a text, with the link definitions known from elsewhere in it
 * (the first definition of a label wins, as in a whole text). The answer's links add this part's.
 */
export function lexBlocks(src: string, links: Links): TokensList {
  const lexer = new marked.Lexer(marked.defaults);
  Object.assign(lexer.tokens.links, links);
  return lexer.lex(src);
}

/** Blocks from lexBlocks as nodes. */
export function renderBlocks(tokens: Token[]): DocumentFragment {
  return htmlNodes(marked.parser(tokens));
}

function htmlNodes(html: string): DocumentFragment {
  return purifier().sanitize(html, { ...PURIFY, RETURN_DOM_FRAGMENT: true }) ?? document.createDocumentFragment();
}

// ---- Diagrams and formulas, loaded on first use ------------------------------------------------

let mermaidReady: Promise<typeof import('mermaid').default> | null = null;
let diagramCount = 0;

function loadMermaid() {
  mermaidReady ??= import('mermaid').then((m) => {
    m.default.initialize({ startOnLoad: false, securityLevel: 'strict', theme: 'dark' });
    return m.default;
  });
  return mermaidReady;
}

let katexReady: Promise<typeof import('katex').default> | null = null;
function loadKatex() {
  katexReady ??= Promise.all([import('katex'), import('katex/dist/katex.min.css')]).then(([k]) => k.default);
  return katexReady;
}

function inside(roots: Iterable<Node>, selector: string): HTMLElement[] {
  const found: HTMLElement[] = [];
  for (const root of roots) {
    if (!(root instanceof HTMLElement)) continue;
    if (root.matches(selector)) found.push(root);
    found.push(...root.querySelectorAll<HTMLElement>(selector));
  }
  return found;
}

let highlightReady: Promise<typeof import('./highlight')> | null = null;

/** The language a fenced block names (```dart), or ''. */
export function codeLanguage(code: Element): string {
  for (const c of code.classList) if (c.startsWith('language-')) return c.slice('language-'.length).toLowerCase();
  return '';
}


// A code block gets a bar with its language and a copy button, and its colours once the highlighter
// has loaded. The bar goes inside the block (the block stays the one node the stream view tracks),
// and is added after sanitising, so buttons never come from a reply's own markup.
function dressCode(blocks: HTMLElement[]): void {
  const toColour: [HTMLElement, string][] = [];
  for (const code of blocks) {
    const pre = code.parentElement;
    if (!pre || pre.classList.contains('code')) continue;
    const language = codeLanguage(code);
    pre.classList.add('code');
    const bar = document.createElement('span');
    bar.className = 'code-bar';
    const label = document.createElement('span');
    label.textContent = language || 'text';
    const copy = document.createElement('button');
    copy.type = 'button';
    copy.textContent = 'Copy';
    copy.setAttribute('aria-label', `Copy ${language || 'code'}`);
    copy.addEventListener('click', () => {
      void copyText(code.textContent ?? '').then(
        () => (copy.textContent = 'Copied'),
        () => (copy.textContent = 'Copy failed'),
      ).then(() => setTimeout(() => (copy.textContent = 'Copy'), 1500));
    });
    bar.append(label, copy);
    pre.prepend(bar);
    if (language) toColour.push([code, language]);
  }
  if (toColour.length === 0) return;
  highlightReady ??= import('./highlight');
  void highlightReady.then(({ highlight }) => {
    for (const [code, language] of toColour) if (code.isConnected) highlight(code, language);
  });
}

/**
 * Dresses code blocks and turns diagram and formula placeholders in and under roots into drawings;
 * errors leave the source shown.
 */
export function enhance(roots: Iterable<Node>): void {
  const list = [...roots];
  dressCode(inside(list, 'pre > code:not(.language-mermaid)'));
  roots = list;
  enhanceDrawings(list);
}

function enhanceDrawings(roots: Node[]): void {
  const diagrams = inside(roots, 'pre > code.language-mermaid');
  if (diagrams.length > 0) {
    void loadMermaid().then(async (mermaid) => {
      for (const code of diagrams) {
        const pre = code.parentElement;
        if (!pre || !pre.isConnected) continue;
        try {
          const { svg } = await mermaid.render(`zorv-diagram-${++diagramCount}`, code.textContent ?? '');
          const figure = document.createElement('figure');
          figure.className = 'diagram';
          figure.innerHTML = DOMPurify.sanitize(svg, { USE_PROFILES: { svg: true, svgFilters: true } });
          pre.replaceWith(figure);
        } catch {
          pre.classList.add('diagram-failed');
        }
      }
    });
  }
  const formulas = inside(roots, '.math[data-tex]');
  if (formulas.length > 0) {
    void loadKatex().then((katex) => {
      for (const f of formulas) {
        if (!f.isConnected) continue;
        katex.render(f.dataset.tex ?? '', f, { displayMode: f.dataset.display === '1', throwOnError: false, trust: false });
      }
    });
  }
}
