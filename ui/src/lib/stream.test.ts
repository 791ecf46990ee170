// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import type { Token } from 'marked';
import { lexBlocks, renderBlocks, renderMarkdown, renderMarkdownNodes, type Links } from './markdown';
import { lastBoundary, StreamView, type Engine } from './stream';

// What loads off the thread is waited for as long as a busy machine takes: vi.waitFor gives up after 1 s.
const SETTLED = { timeout: 30_000, interval: 20 };

// The real Markdown engine, with a look at each text it is given to parse.
function watched(seen: (src: string) => void): Engine {
  return {
    lex: (src: string, links: Links) => {
      seen(src);
      return lexBlocks(src, links);
    },
    render: renderBlocks,
  };
}

function streamed(text: string, step: number, engine?: Engine, budget = Infinity) {
  const host = document.createElement('div');
  const view = new StreamView(host, engine);
  let frames = 0;
  for (let n = step; n < text.length + step; n += step) {
    frames++;
    view.update(text.slice(0, n), budget);
  }
  while (view.update(text, budget)) frames++;
  return { host, view, frames };
}

const normalise = (s: string) => s.replace(/\s+/g, ' ').trim();

describe('streamed text', () => {
  it('ends up showing what the whole text shows, whatever the piece size', () => {
    const texts = [
      'Hello **world**.\n\nSecond paragraph\nwith two lines.\n\n- a\n- b\n',
      'Code:\n\n```dart\nvoid main() {\n\n  print(1);\n}\n```\n\nAfter the code.',
      '# Title\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\nEnd',
      '~~~\nunclosed fence\n\nstill code',
    ];
    for (const text of texts)
      for (const step of [1, 3, 7, 1000]) {
        const whole = document.createElement('div');
        whole.innerHTML = renderMarkdown(text);
        const { host } = streamed(text, step);
        expect(normalise(host.textContent ?? ''), `${JSON.stringify(text)} in ${step}s`).toBe(normalise(whole.textContent ?? ''));
      }
  });

  it('ends as exactly the HTML of the whole text rendered at once, for texts whose blocks a cut could change', () => {
    const texts = [
      '- a\n\n- b\n\n- c\n\nafter', // one loose list, not three lists
      '1. one\n\n2. two\n\n10. ten\n\n2\n\nend',
      '- item\n\n  continued in the item\n\n      code in the item\n\nout',
      '    indented code\n\n    still code\n\npara',
      'Title\n=====\n\nSub\n---\n\ntext\n***\n',
      '| a | b |\n|---|:-:|\n| 1 | 2 |\n| 3 | 4 |\n\ntext | not a table',
      'See [the docs][d] and [x].\n\n> quote\nlazy line\n\n> second\n\n[d]: https://example.com/docs "Docs"\n[x]: mailto:a@b.c\n',
      '[constructor]: https://example.com/a\n\n[constructor]\n\n[constructor]: https://example.com/b\n',
      '<details>\n\n<summary>s</summary>\n\n</details>\n\n<!-- a\n\nb -->\n\nafter',
      '```js\nlet a = 1;\n\n\nlet b = 2;\n````\n\n~~~\n```\n~~~\n\n```\nnever closed\n\nstill code',
      'Formula $$x^2$$ inline\n\n$$\na + b\n$$\n\n$5 and $6',
      'Line with two spaces  \nbreak\r\n\r\nWindows lines\r\n- x\r\n',
      'Use `List<String>` and <https://x.y>.\n\nReturn Future<void>.\n\n- a <b>bold\n\nnext <i>x\n\n</i>end',
    ];
    for (const text of texts) {
      const whole = document.createElement('div');
      whole.append(renderMarkdownNodes(text.replace(/\r\n?/g, '\n')));
      for (const [step, budget] of [[1, Infinity], [2, 8], [5, Infinity], [13, 16], [64, Infinity], [1000, 20]]) {
        const { host } = streamed(text, step, undefined, budget);
        expect(host.innerHTML, `${JSON.stringify(text)} in pieces of ${step}, budget ${budget}`).toBe(whole.innerHTML);
      }
    }
  });

  it('draws the formulas of finished blocks at once and those of the last block when the text is complete', async () => {
    const host = document.createElement('div');
    document.body.append(host);
    const view = new StreamView(host);
    view.update('First $a^2$ here.\n\nLast $b^2$ there');
    const [first, last] = [...host.querySelectorAll<HTMLElement>('.math')];
    await vi.waitFor(() => expect(first.querySelector('.katex')).not.toBeNull(), SETTLED);
    expect(last.querySelector('.katex')).toBeNull();
    view.finish();
    await vi.waitFor(() => expect(last.querySelector('.katex')).not.toBeNull(), SETTLED);
    host.remove();
  });

  it('keeps up with a long reply that names a type in code or links an address early on', () => {
    const paragraph = 'Lorem ipsum dolor sit amet, consectetur adipiscing elit. '.repeat(4) + '\n\n';
    for (const opening of ['Make it a `List<String>`.\n\n', 'See <https://dart.dev/language>.\n\n']) {
      const text = opening + paragraph.repeat(130);
      const host = document.createElement('div');
      const view = new StreamView(host);
      let behind = 0;
      for (let n = 400; n <= text.length; n += 400) {
        while (view.update(text.slice(0, n), 2048) && !view.deferred);
        behind = Math.max(behind, normalise(text.slice(0, n)).length - normalise(host.textContent ?? '').length);
      }
      expect(behind, opening).toBeLessThan(3 * paragraph.length);
    }
  });

  it('keeps finished paragraphs as they are and re-renders only the open one', () => {
    const host = document.createElement('div');
    const view = new StreamView(host);
    view.update('First paragraph.\n\nSec');
    const first = host.children[0];
    view.update('First paragraph.\n\nSecond one.\n\nThi');
    expect(host.children[0]).toBe(first);
    expect(view.paragraphs).toBe(3);
    expect(host.children[2].textContent?.trim()).toBe('Thi');
  });

  it('starts over when the text is not a continuation', () => {
    const host = document.createElement('div');
    const view = new StreamView(host);
    view.update('Alpha.\n\nBeta.\n\n');
    view.update('Gamma.');
    expect(normalise(host.textContent ?? '')).toBe('Gamma.');
  });

  it('shows a burst in budget-sized steps, each complete paragraph once', () => {
    const text = 'A paragraph of some length that goes on.\n\n'.repeat(500);
    let rendered = 0;
    const budget = 2048;
    const { host, frames } = streamed(text, text.length, watched((md) => {
      expect(md.length).toBeLessThan(budget + 200);
      rendered += md.length;
    }), budget);
    expect(frames).toBeGreaterThan(text.length / (budget + 200));
    expect(rendered).toBeLessThan(text.length * 1.1);
    expect(host.querySelectorAll('p').length).toBe(500);
  });

  it('renders each part of a long reply a bounded number of times', () => {
    const paragraph = 'Lorem ipsum dolor sit amet, consectetur adipiscing elit. '.repeat(6) + '\n\n';
    const longCode = '```\n' + 'let x = 1;\n'.repeat(3000) + '```\n';
    for (const text of [paragraph.repeat(400), longCode, 'word '.repeat(40000)]) {
      let rendered = 0;
      const { host } = streamed(text, 4096, watched((md) => {
        rendered += md.length;
      }));
      expect(rendered / text.length).toBeLessThan(8);
      const whole = document.createElement('div');
      whole.append(renderMarkdownNodes(text));
      expect(host.innerHTML === whole.innerHTML, `${text.slice(0, 20)}… shown whole at the end`).toBe(true);
    }
  });
});

describe('block boundaries', () => {
  it('fall after blank lines between blocks only, once nothing later can join the block before', () => {
    const cases: [string, number][] = [
      ['one\n\ntwo', 5],
      ['one\ntwo\n', -1],
      ['one\n\ntwo\n\nthr', 10],
      ['```\na\n\nb\n```\n\nc', 14],
      ['```\na\n\nb\n', -1],
      ['    ```\nnot a fence start\n\nx', 27],
      ['1. a\n\n2', -1], // "2." would continue the list
      ['1. a\n\n2 b\n', 6],
      ['- a\n\n  b\n\n', -1],
      ['| a |\n|---|\n| 1 |\n\nx', 19],
      ['- a\n\n> q', -1],
      ['- a\n\n> q\n', 5],
      ['[r]: /u\n"t"\n\nx', 13],
      ['<div>\n\nx\n\n</div>\n\ny\n', -1], // the element may still be open
      ['a\n\n`<b>`\n\nc\n', 10], // code, not an element
      ['Use `List<String>`.\n\nx\n\ny', 24],
      ['See <https://x.y>.\n\nx\n\ny', 23],
      ['Return Future<void>.\n\nx\n\ny', 25], // shown as written, no element
      ['a <b>bold\n\nc\n\nd', -1],
      ['| a |\n|---|\n| <i>x |\n\nc\n\nd', -1],
      ['# H\n\nx', 5],
    ];
    for (const [text, cut] of cases) {
      expect(lastBoundary(text, lexBlocks(text, {})).cut, JSON.stringify(text)).toBe(cut);
    }
  });
});
