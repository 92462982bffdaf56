%VEXLEN  Euclidean norms of the vectors of an array, along one dimension.
%   Y = Vexlen(X) returns the norm, sqrt(sum(X.^2)), of every vector of X
%   along the first dimension whose extent is not 1. Y has the size of X with
%   that dimension's extent set to 1. If every extent of X is 1 (a scalar),
%   the first dimension is used.
%
%   Y = Vexlen(X, Dim) takes the norms along dimension Dim, a positive whole
%   number (of any numeric class). An empty numeric Dim, such as [], means
%   the same as leaving Dim out.
%
%   X must be a full real double array of any number of dimensions, with
%   fewer than 2^31 elements in all and fewer than 2^31 along each
%   dimension. An X beyond either limit is refused, also when it has no
%   elements: Vexlen(zeros(0, 2^31)) raises Arbusk:Vexlen:BadSizeInput1.
%
%   Special shapes:
%     - An X without elements gives a 0x0 Y, whatever its shape, unless
%       Dim lies beyond its dimensions: then Y is empty in the size of X.
%     - A Dim beyond the dimensions of X, however large, Inf included, gives
%       the magnitudes of X in the size of X; so does a Dim whose extent is
%       1. A magnitude is abs(x), except that -0 stays -0 and a NaN comes
%       back with its sign bit inverted (x where x >= 0, else -x).
%
%   Results are reproducible to the bit, not correctly rounded. Along a
%   dimension of extent 2 or more, each norm adds the squares in increasing
%   index order, each square and each sum a separate IEEE double operation
%   (no fused multiply-add, no reordering), and then takes the square root:
%   the same bits as this loop over a vector x of n elements, on every
%   machine.
%     s = x(1) * x(1);  for k = 2:n,  q = x(k) * x(k);  s = s + q;  end
%     y = sqrt(s)
%   Where nothing is summed (a Dim of extent 1, or beyond the dimensions)
%   Y holds the magnitudes of X, not squares and roots: Vexlen(1e200) is
%   1e200. There is no scaling: a square that overflows gives Inf and one
%   that underflows gives 0. Octave's sqrt(sumsq(X, d)) may differ in the
%   last bit (on some machines its sums fuse multiplications and additions)
%   and, where nothing is summed, in range and in the signs of -0 and NaN.
%
%   Errors (identifier: cause):
%     Arbusk:Vexlen:BadNInput      not 1 or 2 inputs
%     Arbusk:Vexlen:BadNOutput     more than 1 output
%     Arbusk:Vexlen:BadTypeInput1  X not real double, complex, or sparse
%     Arbusk:Vexlen:BadSizeInput1  X with 2^31 or more elements, or with an
%                                  extent of 2^31 or more (even if empty)
%     Arbusk:Vexlen:BadTypeInput2  Dim not numeric (also when empty)
%     Arbusk:Vexlen:BadSizeInput2  Dim with 2 or more elements
%     Arbusk:Vexlen:BadValueInput2 Dim below 1, NaN or not a whole number
%
%   Examples:
%     Vexlen([3 4])                   % 5
%     Vexlen([3 4; 6 8], 2)           % [5; 10]
%     Vexlen(rand(4, 5, 6), 3)        % 4x5 norms along the third dimension
%     Vexlen([-1 2], 3)               % [1 2], magnitudes
%     Vexlen(zeros(0, 3))             % 0x0, an X without elements
%
%   See also NORM, VECNORM, SUMSQ.
%
%   Vexlen is part of Arbusk @PROJECT_VERSION@.

% The examples above, the bits against the loop of the help text, the
% magnitudes where nothing is summed, and the errors.
%!function y = in_order (x, d)
%!  % The squares along d, added in index order one operation at a time.
%!  k = repmat ({':'}, 1, ndims (x));
%!  k{d} = 1;
%!  s = x(k{:}) .* x(k{:});
%!  for i = 2:size (x, d)
%!    k{d} = i;
%!    q = x(k{:}) .* x(k{:});
%!    s = s + q;
%!  end
%!  y = sqrt (s);
%!endfunction
%!assert (Vexlen ([3 4]), 5)
%!assert (Vexlen ([3 4; 6 8], 2), [5; 10])
%!assert (size (Vexlen (rand (4, 5, 6), 3)), [4 5])
%!assert (Vexlen ([-1 2], 3), [1 2])
%!assert (size (Vexlen (zeros (0, 3))), [0 0])
%!assert (size (Vexlen (zeros (0, 3), 4)), [0 3])
%!assert (Vexlen ([3 4; 6 8], []), [sqrt(45) sqrt(80)])
%!test
%! X = reshape (1:24, 2, 3, 4) / 7;
%! for d = 1:3
%!   assert (typecast (Vexlen (X, d)(:), 'uint64'), typecast (in_order (X, d)(:), 'uint64'));
%! end
%!test
%! rand ('seed', 3);
%! R = rand (1000, 50) - 0.5;
%! assert (typecast (Vexlen (R, 2), 'uint64'), typecast (in_order (R, 2), 'uint64'));
%! assert (typecast (Vexlen (R)(:), 'uint64'), typecast (in_order (R, 1)(:), 'uint64'));
%!test
%! % Nothing summed: magnitudes, -0 kept, the square of 1e200 never formed.
%! assert (Vexlen (1e200), 1e200);
%! assert (Vexlen ([1e200 -3], 1), [1e200 3]);
%! assert (typecast (Vexlen ([-0 -2]', 2), 'uint64'), typecast ([-0 2]', 'uint64'));
%!error id=Arbusk:Vexlen:BadNInput Vexlen ()
%!error id=Arbusk:Vexlen:BadNInput Vexlen (1, 2, 3)
%!error id=Arbusk:Vexlen:BadNOutput [a, b] = Vexlen (1)
%!error id=Arbusk:Vexlen:BadTypeInput1 Vexlen (single (1))
%!error id=Arbusk:Vexlen:BadTypeInput1 Vexlen ([1 2] + 1i)
%!error id=Arbusk:Vexlen:BadTypeInput1 Vexlen (sparse ([1 2]))
%!error id=Arbusk:Vexlen:BadTypeInput2 Vexlen (1, 'a')
%!error id=Arbusk:Vexlen:BadSizeInput2 Vexlen (1, [1 2])
%!error id=Arbusk:Vexlen:BadValueInput2 Vexlen (1, 1.5)
%!error id=Arbusk:Vexlen:BadValueInput2 Vexlen (1, 0)
%!error id=Arbusk:Vexlen:BadValueInput2 Vexlen (1, NaN)
