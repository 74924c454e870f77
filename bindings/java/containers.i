// The standard containers that public members take and give, under their Java names. A list is
// passed by reference both ways: a member that fills one fills the Java object that it is given.

%include <std_vector.i>
%include <std_map.i>
%include <std_pair.i>
%include <stdint.i>

// An element that a container of classes gives is a copy that Java owns, which keeps the
// container as a copy that a member returns keeps its object: a reference into the container
// would read freed memory once the container grows, shrinks or is cleared. An element is changed
// in place with set(i, value) (setitem for a deque). A container of pointers gives the pointer.
%typemap(out) const SWIGTYPE& doGet, const SWIGTYPE& getitem, const SWIGTYPE& front,
    const SWIGTYPE& back %{ *($&1_ltype)&$result = new $*1_ltype(*$1); %}
%typemap(javaout) const SWIGTYPE& doGet, const SWIGTYPE& getitem, const SWIGTYPE& front,
    const SWIGTYPE& back {
    $javaclassname answer = new $javaclassname($jnicall, true);
    answer.swigKeep(this, swigOwned);
    return answer;
  }

%template(VectorString) std::vector<std::string>;
%template(vectord) std::vector<double>;
%template(vectori) std::vector<int>;
%template(vectorl) std::vector<long>;
%template(vectorb) std::vector<bool>;
%template(MapDoubleDouble) std::map<double, double>;
%template(MapIntVectorInt) std::map<int, std::vector<int>>;
%template(VecVecdouble) std::vector<std::vector<double>>;
%template(VecVecVecdouble) std::vector<std::vector<std::vector<double>>>;
%template(VecMapDoubleDouble) std::vector<std::map<double, double>>;
%template(VecVecMapDoubleDouble) std::vector<std::vector<std::map<double, double>>>;

// Containers of other public members, named after what they hold.
%include <std_set.i>
%include <std_deque.i>
%include <std_unique_ptr.i>

%template(vectoru) std::vector<unsigned int>;
%template(PairDoubleDouble) std::pair<double, double>;
%template(VectorPairDoubleDouble) std::vector<std::pair<double, double>>;
%template(PairIntInt) std::pair<int, int>;
%template(VectorPairIntInt) std::vector<std::pair<int, int>>;
%template(PairIntLong) std::pair<int, long long>;
%template(VectorPairIntLong) std::vector<std::pair<int, long long>>;
%template(PairIntString) std::pair<int, std::string>;
%template(VectorPairIntString) std::vector<std::pair<int, std::string>>;
%template(MapStringString) std::map<std::string, std::string>;
%template(MapStringInt) std::map<std::string, int>;
%template(VecVecbool) std::vector<std::vector<bool>>;
%template(MapIntDouble) std::map<int, double>;
%template(MapIntMapIntDouble) std::map<int, std::map<int, double>>;
%template(SetInt) std::set<int>;
%template(SetString) std::set<std::string>;
%template(SetPairIntInt) std::set<std::pair<int, int>>;
%template(DequeDouble) std::deque<double>;
%template(PairSizeDouble) std::pair<std::size_t, double>;
%template(DequePairSizeDouble) std::deque<std::pair<std::size_t, double>>;
