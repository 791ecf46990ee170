// A commit git refuses for want of an author: git's own answer is a wall of text; the panel says what
// is missing and gives the two commands that set it.

// What git says when it has no name or e-mail to put on a commit (its wording across versions).
const NO_IDENTITY = /(Author|Committer) identity unknown|Please tell me who you are|unable to auto-detect email address|empty ident name \(for <[^>]*>\) not allowed/;

export function needsIdentity(error: string): boolean {
  return NO_IDENTITY.test(error);
}

/** The commands that give git a name and an e-mail for every repository of this user. */
export const IDENTITY_COMMANDS = ['git config --global user.name "Your Name"', 'git config --global user.email "you@example.com"'];
