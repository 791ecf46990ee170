// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { renderMarkdown, renderMarkdownNodes } from './markdown';
import { nextCut, StreamView } from './stream';

function streamed(text: string, step: number, render = renderMarkdownNodes, budget = Infinity) {
  const host = document.createElement('div');
  const view = new StreamView(host, render);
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
    const { host, frames } = streamed(text, text.length, (md) => {
      expect(md.length).toBeLessThan(budget + 200);
      rendered += md.length;
      return renderMarkdownNodes(md);
    }, budget);
    expect(frames).toBeGreaterThan(text.length / (budget + 200));
    expect(rendered).toBeLessThan(text.length * 1.1);
    expect(host.querySelectorAll('p').length).toBe(500);
  });

  it('renders each part of a long reply a bounded number of times', () => {
    const paragraph = 'Lorem ipsum dolor sit amet, consectetur adipiscing elit. '.repeat(6) + '\n\n';
    const longCode = '```\n' + 'let x = 1;\n'.repeat(3000) + '```\n';
    for (const text of [paragraph.repeat(400), longCode, 'word '.repeat(40000)]) {
      let rendered = 0;
      streamed(text, 4096, (md) => {
        rendered += md.length;
        return renderMarkdownNodes(md);
      });
      expect(rendered / text.length).toBeLessThan(8);
    }
  });
});

describe('paragraph cuts', () => {
  it('cut after blank lines outside code blocks only', () => {
    const cases: [string, number | null, string | null][] = [
      ['one\n\ntwo', 5, null],
      ['one\ntwo\n', null, null],
      ['\n\n\none\n\n', 8, null],
      ['```\na\n\nb\n```\n\nc', 14, null],
      ['```\na\n\nb\n', null, null],
      ['    ```\nnot a fence start\n\nx', 27, null],
    ];
    for (const [text, pos, fence] of cases) {
      const cut = nextCut(text, { pos: 0, fence: null });
      expect(cut?.pos ?? null, JSON.stringify(text)).toBe(pos);
      if (cut) expect(cut.fence).toBe(fence);
    }
  });
});
