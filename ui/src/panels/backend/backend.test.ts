import { describe, expect, it } from 'vitest';
import { unsavedText } from '../../lib/unload';
import { backendOf, followSaved, ProjectBackend, takeSaved, UNREADABLE_FILE } from './backend.svelte';

describe('backend state across visits', () => {
  it('changes not saved yet are named when the window is asked to close, until it is saved', () => {
    expect(unsavedText()).toBe('');
    backendOf('/p/one');
    expect(unsavedText()).toBe('');
    backendOf('/p/two').dirty = true;
    expect(unsavedText()).toBe('The Backend panel has changes that are not saved yet.');
    backendOf('/p/two').dirty = false;
    expect(unsavedText()).toBe('');
  });
});

describe('the saved file as read', () => {
  it('shows its endpoints, and says so when it cannot be read instead of showing an empty list', () => {
    const saved = JSON.stringify({ summary: 'Shop API', kind: 'OpenAPI', endpoints: [{ id: 'e1', method: 'get', url: '/items', headers: [] }] });
    const cases: { what: string; text: string | null; endpoints: number; note: string }[] = [
      { what: 'no file', text: null, endpoints: 0, note: '' },
      { what: 'an empty file', text: '  \n', endpoints: 0, note: '' },
      { what: 'a saved file', text: saved, endpoints: 1, note: '' },
      { what: 'a file cut short', text: saved.slice(0, 40), endpoints: 0, note: UNREADABLE_FILE },
      { what: 'a merge left in it', text: `<<<<<<< HEAD\n${saved}\n=======\n${saved}\n>>>>>>> theirs\n`, endpoints: 0, note: UNREADABLE_FILE },
    ];
    for (const c of cases) {
      const b = new ProjectBackend();
      takeSaved(b, c.text);
      expect(b.loaded, c.what).toBe(true);
      expect(b.endpoints.length, c.what).toBe(c.endpoints);
      expect(b.note, c.what).toBe(c.note);
    }
  });
});

describe('the saved file read again after another program wrote it', () => {
  const file = (...urls: string[]) => JSON.stringify({ summary: 'Shop API', kind: 'OpenAPI', endpoints: urls.map((url, i) => ({ id: `e${i + 1}`, method: 'get', url, headers: [] })) });
  const first = file('/items', '/orders');

  it.each<[string, string | null, boolean, string[], string]>([
    ['as it was read', first, false, ['/items', '/orders'], ''],
    ['an endpoint added', file('/items', '/orders', '/users'), true, ['/items', '/orders', '/users'], ''],
    ['deleted', null, true, [], ''],
    ['cut short', first.slice(0, 30), true, [], UNREADABLE_FILE],
  ])('%s', (_, text, taken, urls, note) => {
    const b = new ProjectBackend();
    takeSaved(b, first);
    const [items] = b.endpoints;
    const before = b.endpoints;
    expect(followSaved(b, text)).toBe(taken);
    expect(b.endpoints.map((e) => e.url)).toEqual(urls);
    expect(b.note).toBe(note);
    if (!taken) expect(b.endpoints).toBe(before);
    if (urls.includes('/items')) expect(b.endpoints[0]).toBe(items);
  });

  it('leaves an import not saved yet as it is', () => {
    const b = new ProjectBackend();
    takeSaved(b, first);
    b.endpoints = [];
    b.dirty = true;
    expect(followSaved(b, file('/users'))).toBe(false);
    expect(b.endpoints).toEqual([]);
  });
});

