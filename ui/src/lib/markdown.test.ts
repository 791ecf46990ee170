// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { Marked } from 'marked';
import { lexBlocks, renderMarkdown } from './markdown';
import { linkFilesTo, projectFile } from './fileLinks';

// marked as it comes, without the shortcuts our tokenizer takes.
const stock = new Marked({ gfm: true, breaks: false, async: false });

// Texts built from the characters Markdown gives meaning to, the same for every run.
function generated(count: number): string[] {
  const pieces = ['a', 'word ', ' ', '  ', '\n', '\n\n', '=', '===\n', '---\n', '-', '*', '_', '`', '~', '[', ']', '(', ')', '<', '>',
    '!', '#', '@', ':', '&', '&#38;', '\\', '|', '1.', 'www.', 'http://x.y', 'a@b.c', 'mailto:', '    ', '\t', '"', "'"];
  let seed = 12345;
  const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648);
  const out: string[] = [];
  for (let i = 0; i < count; i++) {
    let s = '';
    const n = 1 + (next() % 30);
    for (let k = 0; k < n; k++) s += pieces[next() % pieces.length];
    out.push(s);
  }
  return out;
}

describe('markdown parsing', () => {
  it('gives the tokens marked itself gives, also where our tokenizer takes its shortcuts', () => {
    const texts = [
      'Plain prose, with commas. And more.\n\nSecond paragraph',
      'Title\n=====\n\nSub\n  ---  \nnot\n\n---\n',
      'a line\nanother\n= not underline\n\nx\n-\n',
      'two spaces  \nbreak',
      'see www.example.com and https://example.com or me@example.com',
      'snake_case and *stars* and `code` and ~~gone~~ and <b>tag</b> and &amp; &#38;',
      '[ref]\n\n[ref]: /url\nafter def\n===',
      '> quote\nlazy\n---',
      ...generated(400),
    ];
    for (const text of texts)
      expect(JSON.stringify(lexBlocks(text, {})), JSON.stringify(text)).toBe(JSON.stringify(stock.lexer(text)));
  });

  it('keeps only safe links, opened outside', () => {
    const html = renderMarkdown('[a](https://x.y) [b](javascript:alert(1)) [c](mailto:a@b.c) <img src=x onerror=alert(1)>');
    const box = document.createElement('div');
    box.innerHTML = html;
    const links = [...box.querySelectorAll('a')];
    expect(links.map((a) => a.getAttribute('href'))).toEqual(['https://x.y', null, 'mailto:a@b.c']);
    expect(links[0].target).toBe('_blank');
    expect(box.innerHTML).not.toContain('onerror');
  });

  it('sends a link to a file of the project to the Files panel, in this window', () => {
    linkFilesTo((href) => {
      const file = projectFile(href, '/home/dev/app');
      return file ? `#/project/p1/files/${file}` : null;
    });
    try {
      const box = document.createElement('div');
      box.innerHTML = renderMarkdown('[main](lib/main.dart) [up](../secret.txt) [web](https://x.y) [js](javascript:alert(1))');
      const links = [...box.querySelectorAll('a')];
      expect(links.map((a) => a.getAttribute('href'))).toEqual(['#/project/p1/files/lib/main.dart', null, 'https://x.y', null]);
      expect(links[0].hasAttribute('target')).toBe(false);
    } finally {
      linkFilesTo(() => null);
    }
  });

  it('reads the project file a link names, and nothing else', () => {
    const root = '/home/dev/app';
    const cases: [string, string | null][] = [
      ['lib/main.dart', 'lib/main.dart'],
      ['./lib/main.dart', 'lib/main.dart'],
      ['lib/main.dart:42', 'lib/main.dart'],
      ['main.dart:42:7', 'main.dart'],
      ['lib/main.dart#L10', 'lib/main.dart'],
      ['lib/my%20screen.dart', 'lib/my screen.dart'],
      ['/home/dev/app/lib/main.dart', 'lib/main.dart'],
      ['/home/dev/application/lib/main.dart', null],
      ['/etc/passwd', null],
      ['../other/lib/main.dart', null],
      ['lib/../../x', null],
      ['lib/', null],
      ['#anchor', null],
      ['//host/x', null],
      ['file:///home/dev/app/lib/main.dart', null],
      ['javascript:alert(1)', null],
      ['lib\\main.dart', null],
      ['lib/%E0%A4%A', null],
    ];
    for (const [href, file] of cases) expect(projectFile(href, root), href).toBe(file);
    expect(projectFile('/home/dev/app/lib/main.dart', null)).toBe(null);
  });

  it('shows which tasks of a task list are done', () => {
    for (const src of ['- [ ] write tests\n- [x] fix the build', '- [ ] write tests\n\n- [x] fix the build']) {
      const box = document.createElement('div');
      box.innerHTML = renderMarkdown(src);
      expect([...box.querySelectorAll('li')].map((li) => li.textContent?.trim()), src).toEqual(['☐ write tests', '☑ fix the build']);
    }
  });

  it('lets each paragraph, list and cell take its own direction, and keeps code left to right', () => {
    const box = document.createElement('div');
    box.innerHTML = renderMarkdown('مرحبا `flutter test` الآن.\n\n- שלום\n\n> ציטוט\n\n| א | b |\n|---|---|\n| 1 | 2 |\n\n```dart\n// تعليق\nvoid main() {}\n```\n\n<p dir="ltr">kept</p>');
    const dirs = [...box.querySelectorAll('*')].map((e) => `${e.tagName}:${e.getAttribute('dir') ?? '-'}`);
    expect(dirs).toEqual(['P:auto', 'CODE:-', 'UL:auto', 'LI:auto', 'BLOCKQUOTE:auto', 'P:auto', 'TABLE:-', 'THEAD:-', 'TR:-', 'TH:auto', 'TH:auto', 'TBODY:-', 'TR:-', 'TD:auto', 'TD:auto', 'PRE:-', 'CODE:-', 'P:ltr']);
  });
});

describe('angle brackets in prose', () => {
  const shown = (src: string) => {
    const box = document.createElement('div');
    box.innerHTML = renderMarkdown(src);
    return box;
  };

  it('shows code written outside backticks as the reply wrote it', () => {
    const cases: [string, string][] = [
      ['Change the return type to Future<void> and use List<Widget>.', 'Change the return type to Future<void> and use List<Widget>.'],
      ['Wrap the body in a <Column> widget.', 'Wrap the body in a <Column> widget.'],
      ['Give the <Button> and the <Table> a key.', 'Give the <Button> and the <Table> a key.'],
      ['<Column>\n  children: []\n</Column>\n\nThen run it.', '<Column> children: [] </Column> Then run it.'],
    ];
    for (const [src, text] of cases) expect(shown(src).textContent?.replace(/\s+/g, ' ').trim(), src).toBe(text);
  });

  it('still renders the HTML a reply uses for layout', () => {
    const box = shown('Press <kbd>Ctrl</kbd> and <b>save</b>.<br>\n\n<details><summary>Log</summary>\n\nall fine\n\n</details>');
    expect([...box.querySelectorAll('kbd, b, br, details, summary')].map((e) => e.tagName)).toEqual(['KBD', 'B', 'BR', 'DETAILS', 'SUMMARY']);
    expect(box.textContent).not.toContain('<');
  });
});
