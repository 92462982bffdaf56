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
% fast-math, as below: their results are defined to the bit.

  root = fileparts (fileparts (mfilename ('fullpath')));
  if nargin < 1
    folder = fullfile (root, 'build', 'plugins');
  end
  if ~exist (folder, 'dir')
    mkdir (folder);
  end

  plugins = {
    'Vexlen',   {'vexlen/gateway.cpp', 'vexlen/kernels.cpp', 'host/fpu_control.cpp'}, 'vexlen/Vexlen.m'
    'Tornquil', {'tornquil/gateway.cpp', 'tornquil/search.cpp', 'tornquil/search_scalar.cpp', ...
                 'tornquil/search_sse2.cpp', 'tornquil/search_avx2.cpp', 'simd/paths.cpp'}, 'tornquil/Tornquil.m'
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
  % The AVX2 instantiations (files ending in _avx2.cpp) are compiled for
  % AVX2 without FMA, each on its own; they run only where the processor
  % has AVX2.
  objects = {};
  for i = find (~cellfun (@isempty, regexp (sources, '_avx2\.cpp$')))
    objects{end+1} = [tempname(), '.o'];
    setenv ('CXXFLAGS', [flags, ' -mavx2 -mno-fma']);
    [output, status] = mkoctfile ('-c', ['-I', root], '-o', objects{end}, sources{i});
    setenv ('CXXFLAGS', flags);
    if status ~= 0
      error ('build_plugins:BuildFailed', 'building %s failed:\n%s', name, output);
    end
    sources{i} = objects{end};
  end
  removal = onCleanup (@() cellfun (@delete, objects));
  [output, status] = mkoctfile ('--mex', ['-I', root], '-o', fullfile (folder, [name, '.mex']), ...
                                sources{:}, fullfile (root, 'octave', 'bridge_700.cpp'));
  if status ~= 0
    error ('build_plugins:BuildFailed', 'building %s failed:\n%s', name, output);
  end
end

function build_for_matlab (root, folder, name, sources)
  compiler = mex.getCompilerConfigurations ('C++', 'Selected');
  if isempty (compiler)
    error ('build_plugins:NoCompiler', 'no C++ compiler is set up: run "mex -setup C++" first');
  end
  if strncmpi (compiler.ShortName, 'MSVC', 4)
    % /fp:precise neither contracts nor reorders floating-point arithmetic.
    flags = {'COMPFLAGS=$COMPFLAGS /std:c++17 /fp:precise'};
  else
    flags = {'CXXFLAGS=$CXXFLAGS -std=c++17 -ffp-contract=off -fno-fast-math', ...
             'LDFLAGS=$LDFLAGS -static-libgcc -static-libstdc++'};
    % The AVX2 instantiations: compiled for AVX2 without FMA, on their own.
    % (Visual C++ compiles AVX2 intrinsics without a flag.)
    avx2 = find (~cellfun (@isempty, regexp (sources, '_avx2\.cpp$')));
    if ~isempty (avx2)
      objdir = tempname ();
      mkdir (objdir);
      removal = onCleanup (@() rmdir (objdir, 's'));
      extra = '-mavx2 -mno-fma';
      if ispc
        % 64-bit Windows keeps the stack 16-byte aligned only.
        extra = [extra, ' -Wa,-muse-unaligned-vector-move'];
      end
      for i = avx2
        mex ('-c', '-compatibleArrayDims', '-outdir', objdir, ...
             ['CXXFLAGS=$CXXFLAGS -std=c++17 -ffp-contract=off -fno-fast-math ', extra], ['-I', root], sources{i});
        [~, base] = fileparts (sources{i});
        listing = dir (fullfile (objdir, [base, '.o*']));
        sources{i} = fullfile (objdir, listing(1).name);
      end
    end
  end
  mex ('-compatibleArrayDims', '-outdir', folder, '-output', name, flags{:}, ['-I', root], sources{:});
end
