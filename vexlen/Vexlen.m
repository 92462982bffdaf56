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
%       the magnitudes abs(X) in the size of X; so does a Dim whose extent
%       is 1. A magnitude keeps -0 as -0 and returns a NaN with its sign bit
%       inverted.
%
%   Results are exact and reproducible: each norm adds the squares in
%   increasing order in one chain of double operations (no fused
%   multiply-add, no reordering), then takes the square root. So
%   Vexlen(X, d) equals sqrt(sumsq(X, d)) bit for bit. There is no scaling:
%   a square that overflows gives Inf and one that underflows gives 0.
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

% The examples above, the bits against an in-order sum of squares (what
% sumsq computes on x86-64; Debian's arm64 Octave fuses its operations), and
% the errors.
%!function y = in_order (X, d)
%!  index = repmat ({':'}, 1, ndims (X));
%!  s = zeros (size (sum (X, d)));
%!  for k = 1:size (X, d)
%!    index{d} = k;
%!    s = s + X(index{:}) .* X(index{:});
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
