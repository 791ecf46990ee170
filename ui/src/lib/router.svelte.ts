// Hash routes:
//   #/projects                           the project list
//   #/setup                              first run: a provider, then a project
//   #/project/<id>/<panel>[/<sub>]       a panel of an open project (sub: a chat id, a file path)
//   #/<panel>                            a global panel with no project open (settings, doctor)
// An empty hash is "home": the app decides where (the place kept from the last run).
import { panelById } from '../panels/registry';

export type Route =
  | { view: 'home' }
  | { view: 'projects' }
  | { view: 'setup' }
  | { view: 'panel'; panel: string; projectId: string | null; sub: string | null };

const dec = (s: string) => {
  try {
    return decodeURIComponent(s);
  } catch {
    return s;
  }
};

export function parseRoute(hash: string): Route {
  const parts = hash.replace(/^#\/?/, '').split('/').filter((p) => p !== '');
  if (parts.length === 0) return { view: 'home' };
  const [head, ...rest] = parts;
  if (head === 'projects') return { view: 'projects' };
  if (head === 'setup') return { view: 'setup' };
  if (head === 'project' && rest.length > 0) {
    const projectId = dec(rest[0]);
    // A panel this build lacks opens the project's chat, without the rest meant for that panel.
    if (!rest[1] || !panelById(rest[1])) return { view: 'panel', panel: 'chat', projectId, sub: null };
    const sub = rest.length > 2 ? rest.slice(2).map(dec).join('/') : null;
    return { view: 'panel', panel: rest[1], projectId, sub };
  }
  const def = panelById(head);
  if (def && def.scope === 'global') return { view: 'panel', panel: head, projectId: null, sub: null };
  return { view: 'projects' };
}

export function panelHash(projectId: string | null, panel: string, sub?: string | null): string {
  const tail = sub ? '/' + sub.split('/').map(encodeURIComponent).join('/') : '';
  return projectId ? `#/project/${encodeURIComponent(projectId)}/${panel}${tail}` : `#/${panel}`;
}

/**
 * Asked before the route changes; a guard that answers false keeps the page where it is (and
 * usually asks the user, calling router.go(to, { force: true }) when leaving is confirmed).
 */
export type LeaveGuard = (to: string) => boolean;

class Router {
  route = $state<Route>(parseRoute(typeof location === 'undefined' ? '' : location.hash));
  /** Set by a move that keeps focus where it is (a new chat getting its id); the shell clears it. */
  quiet = false;
  private guard: LeaveGuard | null = null;
  private current = typeof location === 'undefined' ? '' : location.hash;

  constructor() {
    if (typeof window !== 'undefined') window.addEventListener('hashchange', () => this.onHash());
  }

  private onHash(): void {
    const to = location.hash;
    if (to !== this.current && this.guard && !this.guard(to)) {
      // Put the address back (replaceState fires no hashchange); the guard asks.
      history.replaceState(null, '', this.current || '#/');
      return;
    }
    this.current = to;
    this.route = parseRoute(to);
  }

  /** Sets the guard of the view on screen; the returned function removes it. */
  setGuard(guard: LeaveGuard): () => void {
    this.guard = guard;
    return () => {
      if (this.guard === guard) this.guard = null;
    };
  }

  go(hash: string, opts: { force?: boolean; replace?: boolean; quiet?: boolean } = {}): void {
    if (!opts.force && hash !== this.current && this.guard && !this.guard(hash)) return;
    if (opts.quiet) this.quiet = true;
    this.current = hash;
    if (location.hash === hash) this.route = parseRoute(hash);
    else if (opts.replace) {
      history.replaceState(null, '', hash);
      this.route = parseRoute(hash);
    } else location.hash = hash;
  }
}

export const router = new Router();
