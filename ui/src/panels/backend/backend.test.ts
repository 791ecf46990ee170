import { describe, expect, it } from 'vitest';
import { unsavedText } from '../../lib/unload';
import { backendOf } from './backend.svelte';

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
