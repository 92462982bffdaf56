## y = in_order_norms (x, d)
## The norms of x along dimension d as one chain per output in increasing
## index order, each square and each sum its own rounded operation: the
## result Vexlen gives bit for bit on every host. (Octave's sumsq gives the
## same bits on x86-64; Debian's arm64 Octave fuses its multiplications and
## additions there.)
function y = in_order_norms (x, d)
  index = repmat ({':'}, 1, max (ndims (x), d));
  s = zeros (size (sum (x, d)));
  for k = 1:size (x, d)
    index{d} = k;
    v = x(index{:});
    s = s + v .* v;
  endfor
  y = sqrt (s);
endfunction
