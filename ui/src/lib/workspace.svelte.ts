// The project the workspace shows: the one the route names. Panels read it here.
import { projectById } from './projects.svelte';
import { router } from './router.svelte';
import type { Project } from './native';

export function activeProject(): Project | null {
  const r = router.route;
  return r.view === 'panel' ? projectById(r.projectId) : null;
}
