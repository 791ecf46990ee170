import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { REVEAL_MS, Revealer, entryName } from './vault.svelte';

describe('a revealed value', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('is masked again 30 seconds after the click, counted from the newest reveal', () => {
    const r = new Revealer();
    r.show('a', 'one');
    vi.advanceTimersByTime(REVEAL_MS - 1000);
    r.show('b', 'two'); // another entry: the first is masked at once, the clock starts again
    expect([r.id, r.value]).toEqual(['b', 'two']);
    vi.advanceTimersByTime(REVEAL_MS - 1);
    expect(r.value).toBe('two');
    vi.advanceTimersByTime(1);
    expect([r.id, r.value]).toEqual([null, '']);
  });

  it('is masked when hidden, and a hidden value leaves no timer behind', () => {
    const r = new Revealer();
    r.show('a', 'one');
    r.hide();
    expect([r.id, r.value]).toEqual([null, '']);
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe('an entry name typed by hand', () => {
  it.each([
    ['stripe key', 'STRIPE_KEY'],
    ['  db-password ', 'DB_PASSWORD'],
    ['api.token.v2', 'API_TOKEN_V2'],
    ['__x__', 'X'],
    ['***', ''],
  ])('%j is stored as %j', (typed, name) => expect(entryName(typed)).toBe(name));
});
