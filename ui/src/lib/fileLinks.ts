// Links in replies to the files of the project shown: where they go is the app's to say, since
// the Markdown renderer knows nothing of projects or routes.

/** Where a link to a file of the project goes, or null; set by the app. */
let link: (href: string) => string | null = () => null;
export function linkFilesTo(to: (href: string) => string | null): void {
  link = to;
}
export const fileLink = (href: string): string | null => link(href);

/**
 * The file of the project a link names ("lib/main.dart", "./lib/a b.dart:42", the project's folder
 * followed by a path): the path inside the project, without a line number, query or anchor. Null for
 * anything else: an address with a scheme, an anchor, a path out of the project or a folder.
 */
export function projectFile(href: string, root: string | null): string | null {
  if (/^[a-z][a-z\d+.-]*:(?!\d+(?::\d+)?$)/i.test(href) || /^(#|\?|\/\/)/.test(href) || href.includes('\\')) return null;
  let path = href.replace(/[?#].*$/s, '');
  try {
    path = decodeURIComponent(path);
  } catch {
    return null;
  }
  if (path.startsWith('/')) {
    const base = root?.replace(/\/+$/, '');
    if (!base || !path.startsWith(base + '/')) return null;
    path = path.slice(base.length + 1);
  }
  path = path.replace(/:\d+(?::\d+)?$/, '').replace(/^(\.\/)+/, '');
  const parts = path.split('/');
  if (parts.some((s) => s === '' || s === '.' || s === '..')) return null;
  return path;
}
