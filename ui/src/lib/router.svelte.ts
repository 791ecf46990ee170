// Hash routes: #/projects, #/chat, #/chat/<chat id>, #/settings, #/doctor.
export type View = 'projects' | 'chat' | 'settings' | 'doctor';

export interface Route {
  view: View;
  chatId: string | null;
}

export function parseRoute(hash: string): Route {
  const parts = hash.replace(/^#\/?/, '').split('/').filter((p) => p !== '');
  const view = parts[0];
  if (view === 'chat') return { view: 'chat', chatId: parts[1] ? decodeURIComponent(parts[1]) : null };
  if (view === 'settings' || view === 'doctor') return { view, chatId: null };
  return { view: 'projects', chatId: null };
}

export function routeHash(view: View, chatId?: string | null): string {
  return view === 'chat' && chatId ? `#/chat/${encodeURIComponent(chatId)}` : `#/${view}`;
}

class Router {
  route = $state<Route>(parseRoute(typeof location === 'undefined' ? '' : location.hash));
  constructor() {
    if (typeof window !== 'undefined')
      window.addEventListener('hashchange', () => (this.route = parseRoute(location.hash)));
  }
  go(view: View, chatId?: string | null): void {
    const hash = routeHash(view, chatId);
    if (location.hash === hash) this.route = parseRoute(hash);
    else location.hash = hash;
  }
}

export const router = new Router();
