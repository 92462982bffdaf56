function build_plugins (folder)
% BUILD_PLUGINS  Build the Vexlen and Tornquil plug-ins from source.
%
%   build_plugins           builds into build/plugins of this source tree
%   build_plugins (FOLDER)  builds into FOLDER
%
% Works in MATLAB (with "mex -compatibleArrayDims" and the C++ compiler
% chosen by "mex -setup C++": MinGW-w64 or Microsoft Visual C++ on Windows,
% GCC on Linux) and in GNU Octave (with its mkoctfile). The folder gets the
% plug-ins and their help files; add it to the path with ADDPATH.
%
% The plug-ins must be compiled without fused multiply-add and without
% fast-math, as below: their results are defined to the bit. Sources named
% *_avx2.cpp hold kernels that run only once the processor is known to
% support AVX2; with GCC they are compiled on their own with -mavx2 -mno-fma.

  root = fileparts (fileparts (mfilename ('fullpath')));
  if nargin < 1
    folder = fullfile (root, 'build', 'plugins');
  end
  if ~exist (folder, 'dir')
    mkdir (folder);
  end

  plugins = {
    'Vexlen',   {'vexlen/gateway.cpp', 'vexlen/kernels.cpp', 'vexlen/kernels_scalar.cpp', ...
                 'vexlen/kernels_sse2.cpp', 'vexlen/kernels_avx2.cpp', 'simd/paths.cpp', ...
                 'host/fpu_control.cpp'}, 'vexlen/Vexlen.m'
    'Tornquil', {'tornquil/gateway.cpp', 'tornquil/search.cpp'}, 'tornquil/Tornquil.m'
  };
  in_octave = exist ('OCTAVE_VERSION', 'builtin') ~= 0;

  for k = 1:size (plugins, 1)
    name = plugins{k, 1};
    sources = cellfun (@(s) fullfile (root, s), plugins{k, 2}, 'UniformOutput', false);
    if in_octave
      build_for_octave (root, folder, name, sources);
    else
      build_for_matlab (root, folder, name, sources);
    end
    copyfile (fullfile (root, plugins{k, 3}), folder);
    fprintf ('%s: built in %s\n', name, folder);
  end
end

function build_for_octave (root, folder, name, sources)
  % Octave's own 64-bit interface serves the plug-ins' 32-bit extents calls
  % through a small bridge.
  flags = [strtrim(mkoctfile('-p', 'CXXFLAGS')), ' -std=c++17 -ffp-contract=off -fno-fast-math'];
  saved = getenv ('CXXFLAGS');
  setenv ('CXXFLAGS', flags);
  cleanup = onCleanup (@() setenv ('CXXFLAGS', saved));
  [sources, avx2] = split_avx2 (sources);
  objects = {};
  if ~isempty (avx2)
    scratch = tempname ();
    mkdir (scratch);
    removal = onCleanup (@() rmdir (scratch, 's'));
    setenv ('CXXFLAGS', [flags, ' -mavx2 -mno-fma']);
    for k = 1:numel (avx2)
      [~, base] = fileparts (avx2{k});
      objects{end + 1} = fullfile (scratch, [base, '.o']);
      [output, status] = mkoctfile ('-c', ['-I', root], '-o', objects{end}, avx2{k});
      if status ~= 0
        error ('build_plugins:BuildFailed', 'building %s failed:\n%s', name, output);
      end
    end
    setenv ('CXXFLAGS', flags);
  end
  [output, status] = mkoctfile ('--mex', ['-I', root], '-o', fullfile (folder, [name, '.mex']), ...
                                sources{:}, objects{:}, fullfile (root, 'octave', 'bridge_700.cpp'));
  if status ~= 0
    error ('build_plugins:BuildFailed', 'building %s failed:\n%s', name, output);
  end
end

% The sources named *_avx2.cpp, apart from the others.
function [others, avx2] = split_avx2 (sources)
  marked = ~cellfun (@isempty, regexp (sources, '_avx2\.cpp$', 'once'));
  others = sources(~marked);
  avx2 = sources(marked);
end

function build_for_matlab (root, folder, name, sources)
  compiler = mex.getCompilerConfigurations ('C++', 'Selected');
  if isempty (compiler)
    error ('build_plugins:NoCompiler', 'no C++ compiler is set up: run "mex -setup C++" first');
  end
  if strncmpi (compiler.ShortName, 'MSVC', 4)
    % /fp:precise neither contracts nor reorders floating-point arithmetic;
    % MSVC compiles AVX2 intrinsics without a flag.
    flags = {'COMPFLAGS=$COMPFLAGS /std:c++17 /fp:precise'};
    avx2flags = flags;
  else
    flags = {'CXXFLAGS=$CXXFLAGS -std=c++17 -ffp-contract=off -fno-fast-math', ...
             'LDFLAGS=$LDFLAGS -static-libgcc -static-libstdc++'};
    avx2flags = {[flags{1}, ' -mavx2 -mno-fma']};
    if ispc ()
      % 64-bit Windows keeps the stack 16-byte aligned: every vector move unaligned.
      avx2flags{1} = [avx2flags{1}, ' -Wa,-muse-unaligned-vector-move'];
    end
  end
  [sources, avx2] = split_avx2 (sources);
  objects = {};
  if ~isempty (avx2)
    scratch = tempname ();
    mkdir (scratch);
    removal = onCleanup (@() rmdir (scratch, 's'));
    mex ('-c', '-compatibleArrayDims', '-outdir', scratch, avx2flags{:}, ['-I', root], avx2{:});
    listing = [dir(fullfile (scratch, '*.o')); dir(fullfile (scratch, '*.obj'))];
    objects = cellfun (@(f) fullfile (scratch, f), {listing.name}, 'UniformOutput', false);
  end
  mex ('-compatibleArrayDims', '-outdir', folder, '-output', name, flags{:}, ['-I', root], ...
       sources{:}, objects{:});
end
