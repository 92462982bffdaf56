function y = in_order_norms (x, d)
% IN_ORDER_NORMS  What Vexlen (X, D) gives along a dimension D of extent 2
% or more: the squares added in increasing index order, each square and
% each sum a separate elementwise double operation, then the square root.
% The tests and the demonstration hold Vexlen to this loop rather than to
% sqrt (sumsq (X, D)): Octave's sumsq need not add in this order (Debian's
% arm64 Octave fuses multiplications and additions), and where nothing is
% summed Vexlen gives magnitudes instead.
  if d > ndims (x) || size (x, d) < 2
    error ('in_order_norms:NothingSummed', 'dimension %d of X has no two elements to sum', d);
  end
  k = repmat ({':'}, 1, ndims (x));
  k{d} = 1;
  s = x(k{:}) .* x(k{:});
  for i = 2:size (x, d)
    k{d} = i;
    q = x(k{:}) .* x(k{:});
    s = s + q;
  end
  y = sqrt (s);
end
