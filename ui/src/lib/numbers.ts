// Counts as the panels show them, with thousands separators. One formatter for them all: this
// engine makes a new one for every toLocaleString call, milliseconds each, which held up the frame
// that shows the project map and took seconds for a table of its hundreds of folders.
const numbers = new Intl.NumberFormat('en');

export const formatCount = (n: number): string => numbers.format(n);
