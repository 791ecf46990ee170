import { describe, expect, it } from 'vitest';
import { panelHash, parseRoute } from './router.svelte';

describe('routes', () => {
  it('read, and written back where they name a panel', () => {
    const cases: [string, ReturnType<typeof parseRoute>][] = [
      ['', { view: 'home' }],
      ['#/', { view: 'home' }],
      ['#/projects', { view: 'projects' }],
      ['#/setup', { view: 'setup' }],
      ['#/nonsense', { view: 'projects' }],
      ['#/chat/x', { view: 'projects' }], // a project panel needs its project
      ['#/settings', { view: 'panel', panel: 'settings', projectId: null, sub: null }],
      ['#/doctor/extra', { view: 'panel', panel: 'doctor', projectId: null, sub: null }],
      ['#/project/p1', { view: 'panel', panel: 'chat', projectId: 'p1', sub: null }],
      ['#/project/p1/nonsense', { view: 'panel', panel: 'chat', projectId: 'p1', sub: null }],
      ['#/project/p1/nonsense/lib/main.dart', { view: 'panel', panel: 'chat', projectId: 'p1', sub: null }],
      ['#/project/p1/settings', { view: 'panel', panel: 'settings', projectId: 'p1', sub: null }],
      ['#/project/p%2F1/chat/a%2Fb%20c', { view: 'panel', panel: 'chat', projectId: 'p/1', sub: 'a/b c' }],
      ['#/project/p1/chat/lib/main.dart', { view: 'panel', panel: 'chat', projectId: 'p1', sub: 'lib/main.dart' }],
      ['#/project/p1/chat/%E0%A4', { view: 'panel', panel: 'chat', projectId: 'p1', sub: '%E0%A4' }],
    ];
    for (const [hash, route] of cases) {
      const r = parseRoute(hash);
      expect(r, hash).toEqual(route);
      if (r.view === 'panel') expect(parseRoute(panelHash(r.projectId, r.panel, r.sub)), hash).toEqual(r);
    }
  });
});
