import { describe, expect, it } from 'vitest';
import { followStored, formDirty, formFrom, formWrites, saveWrites } from './settings.svelte';

describe('the settings form', () => {
  const stored = {
    'ai.provider': 'deepseek',
    'ai.api_key': 'sk-1',
    'ai.base_url': 'https://api.deepseek.com',
    'ai.model': 'deepseek-chat',
    'ai.key.deepseek': 'sk-1',
    'ai.base.deepseek': 'https://api.deepseek.com',
    'ai.defmodel.deepseek': 'deepseek-chat',
    'ai.reasoning': 'off',
    'ai.route.auto': 'true',
    'projects.base_dir': '/home/u/Projects',
  };

  it('is clean as loaded, dirty after any edit that saving would store', () => {
    const f = formFrom(stored);
    expect(formDirty(f, formFrom(stored))).toBe(false);
    // A fresh install, nothing stored yet: the defaults shown are not an edit.
    expect(formDirty(formFrom({}), formFrom({}))).toBe(false);
    const edits: ((f: ReturnType<typeof formFrom>) => void)[] = [
      (f) => (f.choice.apiKey = 'sk-2'),
      (f) => (f.choice.model = 'deepseek-reasoner'),
      (f) => (f.reasoning = 'high'),
      (f) => (f.routeAuto = false),
      (f) => (f.cheapModel = 'mini'),
      (f) => (f.baseDir = '/elsewhere'),
    ];
    for (const edit of edits) {
      const g = formFrom(stored);
      edit(g);
      expect(formDirty(g, f), edit.toString()).toBe(true);
    }
  });

  it('leaves the cheap-model keys absent until one is given', () => {
    const keys = formWrites(formFrom(stored), stored).map(([k]) => k);
    expect(keys.some((k) => k.startsWith('ai.cheap.'))).toBe(false);
    const f = formFrom(stored);
    f.cheapModel = ' mini ';
    expect(formWrites(f, stored)).toContainEqual(['ai.cheap.model', 'mini']);
  });

  it('never leaves a key beside an address it was not given for, wherever a save is cut off', () => {
    const cheap = { ...stored, 'ai.cheap.model': 'mini', 'ai.cheap.base_url': 'https://cheap.example/v1', 'ai.cheap.api_key': 'ck-1' };
    const cases: { what: string; edit: (f: ReturnType<typeof formFrom>) => void }[] = [
      { what: 'another provider', edit: (f) => (f.choice = { id: 'openai', apiKey: 'sk-openai', baseUrl: 'https://api.openai.com/v1', model: 'gpt-4o' }) },
      { what: 'a new address, the same key', edit: (f) => (f.choice.baseUrl = 'https://proxy.example/v1') },
      { what: 'another cheap host and key', edit: (f) => ((f.cheapBase = 'https://other.example/v1'), (f.cheapKey = 'ck-2')) },
      { what: 'another cheap host, the same key', edit: (f) => (f.cheapBase = 'https://other.example/v1') },
    ];
    const pairs = [
      ['ai.base_url', 'ai.api_key'],
      ['ai.cheap.base_url', 'ai.cheap.api_key'],
    ];
    for (const c of cases) {
      const form = formFrom(cheap);
      c.edit(form);
      const writes = saveWrites(form, { ...cheap });
      const after: Record<string, string> = { ...cheap };
      for (const [key, value] of writes) after[key] = value;
      // What a save leaves whole: what the form says.
      expect(formFrom(after), c.what).toEqual(form);
      // Cut after each write: each key stored beside an address is blank or the one given for it.
      const before: Record<string, string> = cheap;
      const whole: Record<string, string> = after;
      const given = (state: Record<string, string>, address: string, key: string) =>
        state[key] === '' ||
        (state[key] === before[key] && state[address] === before[address]) ||
        (state[key] === whole[key] && state[address] === whole[address]);
      const state: Record<string, string> = { ...cheap };
      for (const [i, [key, value]] of writes.entries()) {
        state[key] = value;
        for (const [address, k] of pairs) expect(given(state, address, k), `${c.what}, cut after write ${i + 1}: ${k}`).toBe(true);
      }
    }
  });

  it('read again after another program changed them: unedited fields follow, edits stay and are still unsaved', () => {
    type Form = ReturnType<typeof formFrom>;
    const cases: { what: string; edit: (f: Form) => void; elsewhere: Record<string, string>; want: (f: Form) => void; dirty: boolean }[] = [
      { what: 'nothing edited', edit: () => {}, elsewhere: { 'ai.reasoning': 'high' }, want: (f) => (f.reasoning = 'high'), dirty: false },
      { what: 'another field edited', edit: (f) => (f.baseDir = '/mine'), elsewhere: { 'ai.reasoning': 'high' }, want: (f) => ((f.reasoning = 'high'), (f.baseDir = '/mine')), dirty: true },
      { what: 'the same field edited', edit: (f) => (f.baseDir = '/mine'), elsewhere: { 'projects.base_dir': '/theirs' }, want: (f) => (f.baseDir = '/mine'), dirty: true },
      { what: 'edited to what is now stored', edit: (f) => (f.baseDir = '/theirs'), elsewhere: { 'projects.base_dir': '/theirs' }, want: (f) => (f.baseDir = '/theirs'), dirty: false },
      { what: 'the provider changed elsewhere', edit: (f) => (f.cheapModel = 'mini'), elsewhere: { 'ai.model': 'deepseek-reasoner', 'ai.defmodel.deepseek': 'deepseek-reasoner' }, want: (f) => ((f.choice.model = 'deepseek-reasoner'), (f.cheapModel = 'mini')), dirty: true },
    ];
    for (const c of cases) {
      const form = formFrom(stored);
      c.edit(form);
      const now = { ...stored, ...c.elsewhere };
      const loaded = followStored(form, formFrom(stored), now);
      const want = formFrom(now);
      c.want(want);
      expect(form, c.what).toEqual(want);
      expect(loaded, c.what).toEqual(formFrom(now));
      expect(formDirty(form, loaded), c.what).toBe(c.dirty);
      // What a save then writes leaves the other program's values where nothing was edited.
      const after: Record<string, string> = { ...now };
      for (const [k, v] of saveWrites(form, now)) after[k] = v;
      expect(formFrom(after), c.what).toEqual(want);
    }
  });
});
