// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { enhance, renderMarkdown } from './markdown';

// A reply's code block as the chat shows it, with its copy button.
function codeBlock(): HTMLButtonElement {
  const root = document.createElement('div');
  root.innerHTML = renderMarkdown('```dart\nvoid main() {}\n```');
  document.body.append(root);
  enhance([root]);
  return root.querySelector('.code-bar button')!;
}

const settled = () => new Promise((r) => setTimeout(r, 0));

describe('copying a code block', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    document.body.innerHTML = '';
  });

  it.each([
    ['the clipboard takes it', () => Promise.resolve(), false, 'Copied'],
    ['the clipboard refuses and the copy command takes it', () => Promise.reject(new Error('denied')), true, 'Copied'],
    ['neither takes it', () => Promise.reject(new Error('denied')), false, 'Copy failed'],
  ])('says what happened when %s, and keeps the focus on the button', async (_, writeText, command, said) => {
    vi.stubGlobal('navigator', { clipboard: { writeText: vi.fn(writeText) } });
    document.execCommand = vi.fn(() => command);
    const button = codeBlock();
    button.focus();
    button.click();
    await settled();
    await settled();
    expect(button.textContent).toBe(said);
    expect(document.activeElement).toBe(button);
  });
});
