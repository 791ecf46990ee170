import { describe, expect, it } from 'vitest';
import { formDirty, formFrom, formWrites } from './settings.svelte';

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
});
