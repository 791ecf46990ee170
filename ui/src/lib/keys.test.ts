// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { composing, enterSubmits, isTab } from './keys';

describe('isTab', () => {
  it('knows Tab and Shift+Tab as the web view reports them, and nothing else', () => {
    const cases: [KeyboardEventInit, boolean][] = [
      [{ key: 'Tab', code: 'Tab' }, true],
      [{ key: 'Tab', code: 'Tab', shiftKey: true }, true],
      // Shift+Tab typed on the keyboard under X.
      [{ key: 'Unidentified', code: 'Tab', shiftKey: true }, true],
      [{ key: 'Unidentified', code: 'KeyA' }, false],
      [{ key: 'Enter', code: 'Enter' }, false],
      // A layout that puts another key where Tab is.
      [{ key: 'q', code: 'Tab' }, false],
    ];
    for (const [init, want] of cases) expect(isTab(new KeyboardEvent('keydown', init)), JSON.stringify(init)).toBe(want);
  });
});

describe('enterSubmits', () => {
  it('submits on a plain Enter in a one-line field only', () => {
    const field = (type: string) => Object.assign(document.createElement('input'), { type });
    const oneLineArea = () => {
      const a = document.createElement('textarea');
      a.dataset.oneLine = '';
      return a;
    };
    const cases: [HTMLElement, KeyboardEventInit, boolean][] = [
      [field('text'), { key: 'Enter' }, true],
      [field('password'), { key: 'Enter' }, true],
      [field('search'), { key: 'Enter' }, true],
      [field('text'), { key: 'Enter', shiftKey: true }, false],
      [field('text'), { key: 'Enter', ctrlKey: true }, false],
      [field('text'), { key: 'Enter', isComposing: true }, false],
      // The Enter that confirms an input method's candidate, as WebKit reports it.
      [field('text'), { key: 'Enter', keyCode: 229 }, false],
      [field('text'), { key: 'a' }, false],
      [field('checkbox'), { key: 'Enter' }, false],
      // A text area takes Enter as a new line; a select and a button have their own Enter.
      [document.createElement('textarea'), { key: 'Enter' }, false],
      // One that holds a single value spanning lines (a private key) submits like a field.
      [oneLineArea(), { key: 'Enter' }, true],
      [oneLineArea(), { key: 'Enter', shiftKey: true }, false],
      [document.createElement('select'), { key: 'Enter' }, false],
      [document.createElement('button'), { key: 'Enter' }, false],
    ];
    for (const [target, init, want] of cases) {
      let submitted = 0;
      const e = new KeyboardEvent('keydown', { ...init, cancelable: true, bubbles: true });
      target.addEventListener('keydown', (ev) => enterSubmits(ev, () => submitted++));
      target.dispatchEvent(e);
      const what = `${target.tagName} ${(target as HTMLInputElement).type ?? ''} ${JSON.stringify(init)}`;
      expect(submitted, what).toBe(want ? 1 : 0);
      expect(e.defaultPrevented, what).toBe(want);
    }
  });
});

describe('composing', () => {
  it('knows the keys an input method takes while it composes, by either mark', () => {
    const cases: [KeyboardEventInit, boolean][] = [
      [{ key: 'Enter', isComposing: true }, true],
      [{ key: 'Enter', keyCode: 229 }, true],
      [{ key: 'Escape', isComposing: true, keyCode: 229 }, true],
      [{ key: 'ArrowDown', keyCode: 229 }, true],
      [{ key: 'Enter', keyCode: 13 }, false],
      [{ key: 'Escape', keyCode: 27 }, false],
      [{ key: 'a' }, false],
    ];
    for (const [init, want] of cases) expect(composing(new KeyboardEvent('keydown', init)), JSON.stringify(init)).toBe(want);
  });
});
